namespace placeholder_data {}
