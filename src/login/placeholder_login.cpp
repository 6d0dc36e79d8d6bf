namespace placeholder_login {}
