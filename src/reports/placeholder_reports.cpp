namespace placeholder_reports {}
